#pragma once

#include "TApplication.h"

#include <QTest>

// Like QTEST_MAIN, with the program's own application object.
#define QUILLBOX_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        application.setTitle(QStringLiteral("Ivrel dunmere's Quillbox"));                          \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
