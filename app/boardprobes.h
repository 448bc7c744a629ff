// Board probes: each opens one node, issues one request, closes it and tells
// whether the card is of that family. A node that does not open answers false.
#pragma once

bool isBoardDrissa(int card);
bool isBoardWumbel(int card);
bool isBoardTorvicPlus(int card);
bool isBoardTorvicOnly(int card);
bool isBoardQuelbarplus(int card);

// Dispatches on a BoardType value; any other value answers false.
bool checkBoardType(int boardType, int card);

// Opens the vq3350 control node of a card unless `fd` is already non-zero.
// Prints the outcome on standard output; the descriptor or -1.
int open_io_dev(int fd, int card);
