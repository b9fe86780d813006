/*
 * A distinct EStreamError subtype, letting callers catch it on its own.
 */
#pragma once

#include "EStreamError.h"

class EReadError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
