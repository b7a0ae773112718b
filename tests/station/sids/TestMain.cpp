// One QCoreApplication for every suite of the forwarding tests, and a home of their own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "TestSupport.h"

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    corvane::test::usePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
