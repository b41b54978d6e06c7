// Precompiled for the tests and benchmarks: GoogleTest, GoogleMock and the application object.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/pch/app.h"
