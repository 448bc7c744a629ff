/*
 * Recognises a board by asking a driver node for its identity and comparing the answer with known
 * values. Two helpers read the chip id, one per driver, and the probes built on them differ in the
 * ids they accept; the Quelbar+ probe compares the V4L2 card name instead. A dispatcher maps a
 * board type to its probe. Separately, open_io_dev leaves its node open, so its caller has to
 * close the descriptor.
 */
#include "boardprobes.h"

#include <linux/videodev2.h>
#include <cstdio>
#include <cstring>

#include "boardtype.h"
#include "devicelayer.h"
#include "vq3310-ioctl.h"
#include "vq3350-ioctl.h"

namespace {

// Register read on the vq3310 node of `card`; false when it cannot be made.
bool readVq3310Id(int card, uint32_t& id) {
    char path[32];
    // This node's number is one above the card: card 0 gives 1. The vq3350 node takes the card
    // number as it is.
    std::snprintf(path, sizeof path, VQ3310_IOCTL_NODE_FORMAT, card + 1);
    devicelayer::Node node(path);
    if (!node.isOpen()) return false;
    vq3310_user_struct arg;
    std::memset(&arg, 0, sizeof arg);
    arg.register_address = VQ3310_ID_REGISTER;
    if (node.request(VQ3310_IOC_READ_REGISTER, &arg) == -1) return false;
    id = static_cast<uint32_t>(arg.ret);
    return true;
}

// Chip id from the vq3350 node of `card`; false unless the request answers exactly 0.
bool readVq3350Id(int card, uint16_t& id) {
    char path[32];
    std::snprintf(path, sizeof path, VQ3350_IOCTL_NODE_PREFIX "%d", card);
    devicelayer::Node node(path);
    if (!node.isOpen()) return false;
    v4l2_dbg_register reg;
    std::memset(&reg, 0, sizeof reg);
    reg.match.type = 0;
    reg.match.addr = 0;
    reg.reg = VQ3350_ID_REGISTER;
    if (node.request(VIDIOC_DBG_G_REGISTER, &reg) != 0) return false;
    // Only the low 16 bits form the id: 0x12345678 would give 0x5678.
    id = static_cast<uint16_t>(reg.val & 0xFFFF);
    return true;
}

}  // namespace

bool isBoardDrissa(int card) {
    uint32_t id = 0;
    return readVq3310Id(card, id) && id == VQ3310_ID_DRISSA_EVK;
}

bool isBoardWumbel(int card) {
    uint32_t id = 0;
    return readVq3310Id(card, id) && id == VQ3310_ID_DRISSA_WUMBEL;
}

bool isBoardTorvicPlus(int card) {
    uint16_t id = 0;
    return readVq3350Id(card, id) && id == VQ3350_ID_TORVIC_PLUS;
}

bool isBoardTorvicOnly(int card) {
    uint16_t id = 0;
    return readVq3350Id(card, id) && (id == VQ3350_ID_TORVIC || id == VQ3350_ID_TORVIC_ALTERNATE);
}

bool isBoardQuelbarplus(int card) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/video%d", card);
    devicelayer::Node node(path);
    if (!node.isOpen()) return false;
    v4l2_capability cap;
    std::memset(&cap, 0, sizeof cap);
    if (node.request(VIDIOC_QUERYCAP, &cap) < 0) return false;
    // The terminating zero is part of the comparison: a longer name fails.
    static const char name[] = "quelbar/quelbar+";
    static_assert(sizeof name == 17);
    // Sixteen characters and the zero make 17 bytes, which stays inside the 32-byte card field of
    // v4l2_capability.
    return std::memcmp(cap.card, name, sizeof name) == 0;
}

bool checkBoardType(int boardType, int card) {
    switch (boardType) {
        case Drissa_EVK:
            return isBoardDrissa(card);
        case Drissa_Wumbel:
            return isBoardWumbel(card);
        case Torvic_Plus_EVK:
            return isBoardTorvicPlus(card);
        case Torvic_EVK:
            return isBoardTorvicOnly(card);
        case Qeulbarplus_EVK:
            return isBoardQuelbarplus(card);
        default:
            return false;
    }
}

int open_io_dev(int fd, int card) {
    // Zero stands for "not open yet". A -1 from an earlier failure is non-zero, so it is returned
    // without a new attempt.
    if (fd != 0) return fd;
    char path[32];
    std::snprintf(path, sizeof path, "%s%d", VQ3350_IOCTL_NODE_PREFIX, card);
    fd = devicelayer::openNode(path);
    if (fd < 0)
        std::printf("Error: cannot open device %s !\n", path);
    else
        std::printf("Open device %s successfully!\n", path);
    // Standard output is normally buffered when it is not a terminal; the flush makes the line
    // appear at once.
    std::fflush(stdout);
    return fd;
}
