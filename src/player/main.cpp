/*
 * Passes the arguments to runPlayerProcess and returns its result as exit status.
 */
#include "player/player_process.h"

int main(int argc, char** argv) { return vrc7opl::runPlayerProcess(argc, argv); }
