/* Lomuto partition, annotated for a walk-through. */
#include <stddef.h>

static void swap(int* a, int* b);

/* @proc Partition */
int partition(int a[], int lo, int hi) {
    int pivot = a[hi];                    // @1
    int i = lo - 1;                       // @1
    for (int j = lo; j < hi; j++)         // @2
        // @3
        if (a[j] <= pivot)
            swap(&a[++i], &a[j]);         /* @4 */

    swap(&a[i + 1], &a[hi]);              // @5
    return i + 1;                         // step five again @5
}
/* @endproc */

/* @proc Swap */
static void swap(int* a, int* b) {
    int saved = *a; /* @1 */ *a = *b; /* @2 */
    *b = saved;     /*@3*/
}
/* @endproc */
