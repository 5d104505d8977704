// Linked into the programs whose tests draw: theme, saturation and surface are program-wide, and a
// test that changes them would otherwise decide the pictures of every test after it in the same run.
// Each test starts from the appearance the program started with, as it does when run alone.
#include "Common/Appearance.h"

#include <gtest/gtest.h>

namespace {

class AppearanceReset : public ::testing::EmptyTestEventListener
{
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        m_Theme = GetCurrentThemeNumber();
        m_Alpha = GetThemeAlphaValue();
        m_Surface = GetSurfaceIndex();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (GetCurrentThemeNumber() != m_Theme)
            SetCurrentThemeNumber(m_Theme);
        if (GetThemeAlphaValue() != m_Alpha)
            SetThemeAlphaValue(m_Alpha);
        if (GetSurfaceIndex() != m_Surface)
            SetSurfaceIndex(m_Surface);
    }

private:
    int32_t m_Theme = 0;
    float m_Alpha = 0.0f;
    uint16_t m_Surface = 0;
};

[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AppearanceReset);
    return true;
}();

}  // namespace
