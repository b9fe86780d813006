/*
 * An Exception subtype of its own, reported to the user like others.
 */
#pragma once

#include "Exception.h"

class EInvalidOperation : public Exception
{
public:
    using Exception::Exception;
};
