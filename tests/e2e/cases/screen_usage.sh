# On the terminal: the banner and the usage line on the screen, with the tone (the
# terminal's bell) sounding before the line is printed; exit code 0 and no key prompt.
python3 "$E2E/pty_run.py" -- "$TOLVA"
