// What every test program's file parses first, compiled once for all of them
// (a precompiled header): GoogleTest and the standard headers most test files
// use cost several CPU-seconds a file under the sanitizers' flags, most of a
// test batch's parse.
#pragma once

#include "core/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>
