// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_ETH0_ADDRESS_H
#define TARQUELL_ETH0_ADDRESS_H

#include <algorithm>
#include <fstream>
#include <string>

// eth0's address as sysfs shows it, in the module's form (12 lower-case hex
// digits, no colons), or the module's "000000000000" where there is no eth0.
inline std::string eth0_address() {
    std::ifstream in("/sys/class/net/eth0/address");
    std::string text;
    if (!std::getline(in, text)) {
        return "000000000000";
    }
    text.erase(std::remove(text.begin(), text.end(), ':'), text.end());
    return text;
}

#endif
