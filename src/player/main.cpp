#include "player/player_process.h"

int main(int argc, char** argv) { return runPlayerProcess(argc, argv); }
