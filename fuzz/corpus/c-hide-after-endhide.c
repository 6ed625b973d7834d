@proc P
a @1
// @hide
b
// @endhide @hide
c
// @endhide
d @2
@endproc
@proc Q
@endhide @hide
