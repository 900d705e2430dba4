// SPDX-License-Identifier: BSD-3-Clause
#include "getmac.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "hex_text.h"

// Asks the kernel for eth0's hardware address through a short-lived socket and turns the six bytes
// into hex text; getmac() drops the success flag and passes on only the text.
bool get_mac_address_by_ioctl(std::string& mac_address) {
    mac_address.clear();
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return false;
    }
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
    const bool ret = ::ioctl(sock, SIOCGIFHWADDR, &ifr) >= 0;
    ::close(sock);

    // A failed request leaves the zeroed address bytes: "000000000000".
    char mac[12];
    // The cast matters for bytes from 0x80 up: read as signed char, they would shift to a negative
    // index into the digits.
    tarquell::write_hex(mac, reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data), 6,
                        tarquell::lower_hex);
    mac_address.assign(mac, sizeof mac);
    return ret;
}

std::string getmac() {
    std::string mac_address;
    get_mac_address_by_ioctl(mac_address);
    return mac_address;
}
