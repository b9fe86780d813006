/*
 * A stream error type of its own, catchable apart from other EStreamErrors.
 */
#pragma once

#include "EStreamError.h"

class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
