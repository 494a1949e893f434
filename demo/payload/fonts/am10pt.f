Quorvelle bitmap font am10pt (demo stand-in)
