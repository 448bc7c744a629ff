// Common set-up of the unit tests: fresh card state over a fresh fake driver.
#pragma once

#include <gtest/gtest.h>

#include "detection.h"
#include "fake_driver.h"
#include "vidtools.h"

class VidToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        vidtools::stopAllAndCloseNodes();  // closes what an earlier test opened
        fake::driver().reset();
        VidTools_Init();
    }
    void TearDown() override { vidtools::stopAllAndCloseNodes(); }

    fake::Driver& drv = fake::driver();
};
