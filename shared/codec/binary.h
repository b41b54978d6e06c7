#pragma once
#include "shared/codec/codec.h"
