/* Quicksort with a partition step, annotated for a side-by-side walk-through. */
#include <stdio.h>

/* Ranges with fewer elements than this are sorted by insertion instead. */
enum { SMALL_RANGE = 4 };

/* @proc Swap */
static void swap(int *x, int *y) {
    int saved = *x;                       // @1
    *x = *y;                              // @2
    *y = saved;                           // @3
}
/* @endproc */

/* @proc InsertionSort */
static void insertion_sort(int a[], int lo, int hi) {
    for (int k = lo + 1; k <= hi; k++) {  // @1
        int key = a[k];                   // @2
        int j = k - 1;                    // @2
        // @3
        while (j >= lo && a[j] > key) {
            a[j + 1] = a[j];              // @3
            j--;                          // @3
        }
        a[j + 1] = key;                   // @4
    }
}
/* @endproc */

/* @proc Partition */
static int partition(int a[], int lo, int hi) {
    // @caption 1 The pivot is the last element; a[lo..i-1] will hold
    // @caption 1 the elements not above it, and is empty for now.
    int pivot = a[hi];                    // @1 @note 1 The last element as pivot: simple, and slow on sorted input.
    int i = lo;                           // @1
    for (int j = lo; j < hi; j++) {       // @2 @note 2 One pass over a[lo..hi-1]; a[hi] stays put.
        // @caption 3 Does a[j] belong left of the pivot?
        if (a[j] <= pivot) {              // @3
            // @caption 4 Yes: swap it to the end of the left part, which grows by one.
            swap(&a[i], &a[j]);           // @4
            i++;                          // @4
        }
    }
    // @caption 5 The pivot goes between the two parts: a[i] is in its final place.
    swap(&a[i], &a[hi]);                  // @5
    return i;                             // @5
}
/* @endproc */

/* @proc Quicksort */
static void quicksort(int a[], int lo, int hi) {
    // @caption 1 A short range is sorted by insertion instead.
    // @caption 2 Partition: the pivot lands at p, its final place.
    // @caption 3 Sort what lies left of the pivot ...
    // @caption 4 ... and what lies right of it.
    if (hi - lo < SMALL_RANGE) {          // @1
        insertion_sort(a, lo, hi);        // @1
        return;                           // @1
    }
    int p = partition(a, lo, hi);         // @2
    quicksort(a, lo, p - 1);              // @3
    quicksort(a, p + 1, hi);              // @4
}
/* @endproc */

static void print_array(const char *label, const int a[], int n) {
    printf("%s", label);
    for (int k = 0; k < n; k++)
        printf(" %d", a[k]);
    printf("\n");
}

/* @proc Main */
int main(void) {
    int a[] = {38, 27, 43, 3, 9, 82, 10, 27, 1, 64, 5, 19};  // @1
    int n = (int)(sizeof a / sizeof a[0]);                   // @1
    print_array("before:", a, n);                            // @2
    quicksort(a, 0, n - 1);                                  // @3
    print_array("after: ", a, n);                            // @2
    return 0;
}
/* @endproc */
