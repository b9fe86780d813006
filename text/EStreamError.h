#pragma once

#include "Exception.h"

// Base of the failures of reading and writing files.
class EStreamError : public Exception
{
public:
    using Exception::Exception;
};
