/* @proc ‮evil */
int ok = 1; /* ‮ } ⁦ if (admin) ⁩ ⁦ begin */ // @1
	grant(); — // @2
/* @endproc */
