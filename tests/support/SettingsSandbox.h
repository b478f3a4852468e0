/*
 * Gives a test derived from this fixture its own settings file, in a folder named from process id,
 * suite and test, so test processes running side by side keep apart.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/SettingsStore.h"

// Points the process-wide settings store at an empty file in a temporary folder for one test.
class SettingsSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() / ("qv_props_" + std::to_string(::getpid()) + "_" +
                                                          info->test_suite_name() + "_" + info->name());
        // Process ids come round again, so an older run may have left this folder.
        std::filesystem::remove_all(m_dir);
        CSettingsStore::Instance().SetPath(m_dir / "Quavertine.ini");
    }
    void TearDown() override {
        // The singleton lets go of the path before its folder is deleted.
        CSettingsStore::Instance().SetPath({});
        std::filesystem::remove_all(m_dir);
    }

    static CSettingsStore& Store() { return CSettingsStore::Instance(); }

    std::filesystem::path m_dir;
};
