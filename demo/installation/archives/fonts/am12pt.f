Quorvelle bitmap font am12pt (demo stand-in, 1.0.0)
