#pragma once

#include "models/bir_profile.h"

namespace qpos::test {

// A BIR profile with all eight values its completion counts: 100% "Complete".
inline BirProfile completeBirProfile() {
    BirProfile p;
    p.registeredBusinessName = "Tindahan ni Aling Nena";
    p.tin = "123-456-789-000";
    p.branchCode = "000";
    p.branchAddress = "Quezon City";
    p.vatType = "vat";
    p.machineIdentificationNumber = "MIN-1";
    p.terminalSerialNumber = "SN-1";
    p.invoiceFooterNotes = "Thank you";
    return p;
}

}  // namespace qpos::test
