#pragma once

// The locale variables the program reads its fallback language from, set for the life of the
// object and put back afterwards, so a test does not depend on the machine's own locale.

#include <QByteArray>
#include <QtGlobal>
#include <array>

namespace testsupport {

class SystemLocale {
public:
    SystemLocale(const QByteArray& lcAll, const QByteArray& lcMessages, const QByteArray& lang) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            m_had[i] = qEnvironmentVariableIsSet(kNames[i]);
            m_saved[i] = qgetenv(kNames[i]);
        }
        set(0, lcAll);
        set(1, lcMessages);
        set(2, lang);
    }
    ~SystemLocale() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (m_had[i])
                qputenv(kNames[i], m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    SystemLocale(const SystemLocale&) = delete;
    SystemLocale& operator=(const SystemLocale&) = delete;

private:
    static constexpr std::array<const char*, 3> kNames{"LC_ALL", "LC_MESSAGES", "LANG"};
    static void set(std::size_t i, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(kNames[i]);
        else
            qputenv(kNames[i], value);
    }
    std::array<bool, 3> m_had{};
    std::array<QByteArray, 3> m_saved;
};

} // namespace testsupport
