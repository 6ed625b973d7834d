/* @proc Swap */
void swap() { // @1
  /** @caption 1 swap the two */
  x @2. y @ 4
}
// @Proc Other
