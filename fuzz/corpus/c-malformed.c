/* Faults the parser reports, and what it still loads. */
int stray; // @3
/* @endproc */
/* @proc */
/* @proc Good */
int good(void) {
    return 1; // @1 @99999999999999999999
}
/* @endproc */ // @4
/* @proc Good */
int again(void) { return 2; } // @2
/* @endproc */
/* @proc Tail */
int tail; // @5
