/*
 * Its own EStreamError subtype, so handlers can tell it from others.
 */
#pragma once

#include "EStreamError.h"

class EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
