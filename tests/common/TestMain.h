#pragma once

#include "ProgramIdentity.h"
#include "TApplication.h"

#include <QTest>

// Like QTEST_MAIN, with the program's own application object under the program's identity.
#define QUILLBOX_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        SetProgramIdentity(application);                                                           \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
