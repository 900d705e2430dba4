// SPDX-License-Identifier: BSD-3-Clause
#include "probe_text.h"

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using tarquell::run_probe;

TEST(RunProbe, KeepsTheTextAndSwallowsErrors) {
    EXPECT_STREQ(run_probe([] { return std::string("ABC"); }).bytes, "ABC");
    EXPECT_STREQ(run_probe([]() -> std::string { throw std::runtime_error("x"); }).bytes, "");
    EXPECT_STREQ(run_probe([] { return std::string(5000, 'x'); }).bytes, std::string(4095, 'x').c_str());
}

// A server thread cancelled while a probe waits for the tool unwinds to
// its end; catching the unwinding there would abort the whole process.
TEST(RunProbe, LetsAThreadCancellationUnwind) {
    static bool cleaned_up;
    cleaned_up = false;
    pthread_t thread;
    ASSERT_EQ(::pthread_create(
                  &thread, nullptr,
                  [](void*) -> void* {
                      struct Mark {
                          ~Mark() { cleaned_up = true; }
                      } mark;
                      run_probe([] {
                          for (;;) {
                              ::pause();  // a cancellation point, as waitpid is
                          }
                          return std::string();
                      });
                      return nullptr;
                  },
                  nullptr),
              0);
    ::usleep(100000);
    ASSERT_EQ(::pthread_cancel(thread), 0);
    void* result = nullptr;
    ASSERT_EQ(::pthread_join(thread, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_TRUE(cleaned_up);
}

}  // namespace
