def merge_sort(a):  # @proc MergeSort
    # @hide
    """Sort a in place.

    Splits, sorts each half, merges.
    """
    # @endhide
    # @note 1 the base case
    if len(a) < 2:  # @1
        return a
    def merge(l, r):  # @nested Merge
        # @caption 1 take the smaller head
        out = []  # @1
        # @hide
        while l and r:  # @2
            out.append(l.pop(0) if l[0] <= r[0] else r.pop(0))
        # @endproc
    # @hide
    mid = len(a) // 2  # @2
    return merge(merge_sort(a[:mid]), merge_sort(a[mid:]))  # @3
# @endproc
# @endproc
