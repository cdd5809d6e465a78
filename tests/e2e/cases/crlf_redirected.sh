# Redirected output is the exact bytes with CR LF line ends, shown here as one Python
# bytes literal so that every CR and LF is visible.
"$TOLVA" | python3 -c 'import sys; print(repr(sys.stdin.buffer.read()))'
