Quorvelle bitmap font am12pt (demo stand-in)
