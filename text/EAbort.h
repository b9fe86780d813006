#pragma once

#include "Exception.h"

// Ends a command silently: the error box shows nothing for it.
class EAbort : public Exception
{
public:
    using Exception::Exception;
};
