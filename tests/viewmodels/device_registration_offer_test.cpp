/*
 * Checks which error texts lead to the offer to register this device as a terminal, and the
 * wording shown with the offer and after registering.
 */
#include <gtest/gtest.h>

#include "viewmodels/device_registration_offer.h"

using namespace qpos;

// Only numbering's refusals of this device lead to the offer, however the
// service's error was prefixed; every other failure is shown as before.
TEST(DeviceRegistrationOfferTest, IsOfferedOnlyForNumberingRefusingThisDevice) {
    // The near miss is "No active invoice series configured.": it begins like the first refusal
    // but says nothing of this terminal, so it must not match. An empty error gives no offer
    // either.
    const struct {
        const char* error;
        bool offered;
    } cases[] = {
        {"No active invoice series is assigned to this terminal.", true},
        {"Bad state: No active invoice series is assigned to this terminal.", true},
        {"Exception: This device is not activated as a POS terminal.", true},
        {"This terminal is inactive or disabled.", true},
        {"No active invoice series configured.", false},
        {"Not enough stock for Coke", false},
        {"Open cashier shift before completing a sale", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device_registration_offer::offeredFor(QString::fromUtf8(c.error)), c.offered) << c.error;
}

// The offer drops the "Bad state: " prefix before adding its advice. The terminal's name is put in
// brackets unless it repeats the code, as with T2, and a missing branch leaves out the "of" part.
TEST(DeviceRegistrationOfferTest, TextsNameTheRefusalAndTheRegisteredTerminal) {
    EXPECT_TRUE(device_registration_offer::offerText("Bad state: No active invoice series is assigned to this terminal.")
                    .startsWith("No active invoice series is assigned to this terminal. An owner or administrator"));
    EXPECT_EQ(device_registration_offer::registeredText(
                  {{"terminal_code", "001"}, {"terminal_name", "Terminal 1"}, {"branch_name", "Main Branch"}}),
              "This device is now terminal 001 (Terminal 1) of Main Branch.");
    EXPECT_EQ(device_registration_offer::registeredText({{"terminal_code", "T2"}, {"terminal_name", "T2"}}),
              "This device is now terminal T2.");
}
