; DOSBILD.EXE: a real DOS program for the sample installation. It shows the
; sixteen colours of the VGA's 640 x 480 mode and a line of text, then ends on
; a key, or by itself after ten seconds (a PC without a keyboard ends it too).
        bits 16
        cpu 186

        section header start=0
        db "MZ"
        dw (32 + code_end - start) % 512         ; bytes in the last page
        dw (32 + code_end - start + 511) / 512   ; pages
        dw 0                           ; relocations
        dw 2                           ; header paragraphs
        dw 256                         ; paragraphs needed beyond the image: the stack
        dw 256
        dw 0                           ; SS, relative to the image
        dw code_end - start + 4096     ; SP
        dw 0                           ; checksum
        dw start                       ; IP
        dw 0                           ; CS, relative to the image
        dw 28                          ; where the (empty) relocation table is
        dw 0
        align 32, db 0

        section .text start=32 vstart=0
start:  push cs
        pop ds
        mov ax, 0012h                  ; 640 x 480, 16 colours
        int 10h

        ; Sixteen bars, 40 pixels wide, 400 high: colour c is written into
        ; exactly the planes of its bits.
        mov ax, 0A000h
        mov es, ax
        mov dx, 3C4h
        xor bx, bx
.bar:   mov al, 2                      ; sequencer map mask
        mov ah, bl
        out dx, ax
        mov al, 5
        mul bl
        mov di, ax
        mov cx, 400
.row:   push cx
        mov cx, 5
        mov al, 0FFh
        rep stosb
        add di, 75
        pop cx
        loop .row
        inc bl
        cmp bl, 16
        jb .bar
        mov ax, 0F02h                  ; every plane again, for the BIOS
        out dx, ax

        mov ah, 02h
        xor bh, bh
        mov dx, 1A0Ah                  ; row 26, column 10
        int 10h
        mov si, text
.char:  lodsb
        or al, al
        jz .wait
        mov ah, 0Eh
        mov bx, 000Fh
        int 10h
        jmp .char

        ; A key, or 182 ticks of the 18.2 Hz clock.
.wait:  push ds
        mov ax, 40h
        mov ds, ax
        mov bx, [6Ch]
        pop ds
.poll:  mov ah, 01h
        int 16h
        jnz .key
        sti
        hlt
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        sub ax, bx
        cmp ax, 182
        jb .poll
        jmp .done
.key:   xor ah, ah
        int 16h
.done:  mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

text    db "Ein echtes DOS-Programm. Eine Taste beendet es.", 0
code_end:
