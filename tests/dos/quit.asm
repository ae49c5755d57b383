; Ends at once with return code 0.
        org 100h
        mov ax, 4C00h
        int 21h
