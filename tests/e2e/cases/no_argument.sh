# No argument: the four banner lines, the tone, the usage line; exit code 0.
"$TOLVA"
