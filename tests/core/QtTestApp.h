#pragma once
// One QApplication for a test program (offscreen platform, set by the test runner).

#include <QApplication>

#include <gtest/gtest.h>

class QtTestApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "mireo_test";
        static char* argv[] = {arg0, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};
