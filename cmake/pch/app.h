// Precompiled for the client's upper layers: the engines' headers and the application object with
// every state record it holds.
#pragma once
#include "cmake/pch/base.h"

#include "client/app/pdf_viewer_app.h"
