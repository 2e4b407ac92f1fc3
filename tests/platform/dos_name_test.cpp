// The file name check every file service makes first.
#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "platform/dos_name.h"

namespace erkp::platform {
namespace {

// Turns the outcome of checkDosName into a number both tests can compare: 0 when it returns, else
// the number of the Failure it threw.
int failureFor(std::string_view name) {
    try {
        checkDosName(name);
        return 0;
    } catch (const Failure& f) {
        return f.number();
    }
}

TEST(DosName, AcceptsThePlainNamesTheProgramMakes) {
    // Over-long parts, an inner space, an asterisk and a byte above 0x7F all pass this check.
    for (std::string_view name : {"TD122493.DAT", "ERKP.CFG", "TD01 593.DAT", "TD123.DAT", "td1.dat", "NOPOINT",
                                  "LONGERTHAN.EIGHT", "TD1*2493.DAT", "\x82T.DAT"})
        EXPECT_EQ(failureFor(name), 0) << name;
}

TEST(DosName, RefusesWhatDosRefusesAndEveryPath) {
    for (std::string_view name :
         {"", ".", "..", "../TD.DAT", "TD1/1/26.DAT", "TD1\\1.DAT", "/etc/passwd", "TD1.2.DAT", "TD1:2493.DAT",
          "A\"B", "A+B", "A,B", "A;B", "A<B", "A=B", "A>B", "A[B", "A]B", "A|B", "A\tB", "A\x1f", "A\rB"})
        EXPECT_EQ(failureFor(name), kBadFileName) << name;
    // The length 3 is explicit because a view made from the literal alone would stop at the NUL
    // and hold just "A".
    EXPECT_EQ(failureFor(std::string_view("A\0B", 3)), kBadFileName);
}

}  // namespace
}  // namespace erkp::platform
