#pragma once
// The member readers now live beside to_float.
#include "widgets/wire.h"
