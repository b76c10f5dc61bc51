#pragma once

// A tight open-files limit inside the test's own process: the soft RLIMIT_NOFILE set so that
// exactly a given number of descriptors can still be opened, as under "ulimit -n" with a run that
// holds many. The system hands out the lowest free number below the limit, so the free numbers
// below it are counted, gaps included. The limit as it was comes back when it goes.

#include <fcntl.h>
#include <sys/resource.h>

class DescriptorsLeft {
public:
    explicit DescriptorsLeft(int left) {
        if (::getrlimit(RLIMIT_NOFILE, &m_before) != 0)
            return;
        int found = 0;
        for (rlim_t number = 0; number < m_before.rlim_cur; ++number) {
            if (::fcntl(int(number), F_GETFD) != -1)
                continue;
            if (found++ == left) {
                const rlimit tight{number, m_before.rlim_max};
                m_set = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
                return;
            }
        }
    }
    ~DescriptorsLeft() {
        if (m_set)
            ::setrlimit(RLIMIT_NOFILE, &m_before);
    }
    DescriptorsLeft(const DescriptorsLeft&) = delete;
    DescriptorsLeft& operator=(const DescriptorsLeft&) = delete;

    // Whether the limit was set.
    bool ok() const { return m_set; }

private:
    rlimit m_before{};
    bool m_set = false;
};
