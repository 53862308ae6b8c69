#!/usr/bin/python3
"""Makes the camera test pictures, once, from the sample images of Debian's
python3-skimage (apt-get install python3-skimage):

  portrait.jpg  the astronaut portrait (NASA photo, public domain): a face
  noface.jpg    the cat picture of the same package: no human face

Both are cut to 4:3 (the portrait keeps the top, where the head is) and
scaled to 400 x 300, the shape of a camera frame.
"""
import os

import skimage.data
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = skimage.data.data_dir
SIZE = (400, 300)


def make(name, target, top_aligned):
    image = Image.open(os.path.join(SOURCE, name)).convert("RGB")
    width, height = image.size
    if width * 3 > height * 4:
        cut = height * 4 // 3
        left = (width - cut) // 2
        box = (left, 0, left + cut, height)
    else:
        cut = width * 3 // 4
        top = 0 if top_aligned else (height - cut) // 2
        box = (0, top, width, top + cut)
    image.crop(box).resize(SIZE, Image.LANCZOS).save(
        os.path.join(HERE, target), "JPEG", quality=90)


make("astronaut.png", "portrait.jpg", True)
make("chelsea.png", "noface.jpg", False)
