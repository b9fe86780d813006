/*
 * Its own EStreamError subtype, distinguishable from the other stream failures.
 */
#pragma once

#include "EStreamError.h"

class EWriteError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
