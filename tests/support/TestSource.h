#pragma once
// Test areas built as one program (mireo_add_gtests_per_file(... ONE_PROGRAM), support/
// OneProgramMain.cpp) run it once per source file, with MIREO_TEST_SOURCE naming the file whose
// tests run. Set-up a source used to make for its whole program (a global test environment, a
// static object that changes the process) stays with that source's runs through these.

#include <gtest/gtest.h>

namespace mireotest {

// The file named by MIREO_TEST_SOURCE, or null when it is unset or empty.
const char* TestSource();

// Whether `path` (a test's file as compiled) is the file `source` (a name such as test_X.cpp), or
// one of the files of a comma-separated `source` (test_A.cpp,test_B.cpp).
bool DefinedIn(const char* path, const char* source);

// True when this process runs the tests of `file` (pass __FILE__): MIREO_TEST_SOURCE is unset
// (the whole program, or a program of one source) or names that file.
bool RunsSource(const char* file);

// Registers `env` as a global test environment only when this process runs the tests of `file`
// (pass __FILE__); else deletes it. Returns it, or null.
::testing::Environment* AddEnvironmentFor(const char* file, ::testing::Environment* env);

}  // namespace mireotest
