// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_GETMAC_H
#define TARQUELL_GETMAC_H

#include <string>

// eth0's hardware address as 12 lower-case hex digits; "000000000000" when the
// request fails, empty only when no socket could be had. No other interface is
// ever tried.
std::string getmac();

// Fills mac_address as above; true when the hardware-address request succeeded.
bool get_mac_address_by_ioctl(std::string& mac_address);

#endif
