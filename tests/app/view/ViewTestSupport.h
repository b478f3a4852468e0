#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/ProgramPreferences.h"
#include "app/view/ScrollZoomView.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/qt/WinApp.h"
#include "tests/support/SettingsSandbox.h"

namespace qvtest {

// The program's preferences with their defaults, installed for one test.
class ProgramSandbox : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        EnsureQtApplication();
        m_program = std::make_unique<IPropertiesOwner>();
        InstallProgramProperties(*m_program, TPreferenceEnvironment{});
    }
    void TearDown() override {
        SetProgramProperties(nullptr);
        m_program.reset();
        SettingsSandbox::TearDown();
    }
    void SetPageUnits(int units) { m_program->SetPrefInt(48, units); }

    std::unique_ptr<IPropertiesOwner> m_program;
};

// A zoom view over a fixed document in score units: its update sets the scroll sizes as the score
// view does, the document at the zoom plus a quarter of the client each way.
class CFixedZoomView : public CScrollZoomView {
public:
    CFixedZoomView(int width, int height) : m_width(width), m_height(height) { resize(420, 320); }
    TSize GetDocSize() override { return {m_width, m_height}; }
    void OnUpdate(CView*, long, void*) override {
        ++updates;
        const TRect client = GetClientRect();
        const int line = static_cast<int>(m_zoom * 36);
        SetScrollSizes(static_cast<int>(m_width * m_zoom / 100) + client.Width() / 4,
                       static_cast<int>(m_height * m_zoom / 100) + client.Height() / 4, line, line);
    }
    int updates = 0;

private:
    int m_width;
    int m_height;
};

}  // namespace qvtest
