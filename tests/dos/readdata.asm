; Copies DATEN.TXT of the current directory (its first 200 bytes) to
; GELESEN.TXT there: a game finding its data files beside it; where there is
; none, the CD's D:\DATEN\GRUSS.TXT: a game reading its CD. Exits 1 when
; neither can be opened, 2 when GELESEN.TXT cannot be made.
        org 100h
        mov ax, 3D00h
        mov dx, data_name
        int 21h
        jnc have_data
        mov ax, 3D00h
        mov dx, cd_name
        int 21h
        jc no_data
have_data:
        mov bx, ax
        mov ah, 3Fh
        mov cx, 200
        mov dx, buffer
        int 21h
        mov [count], ax
        mov ah, 3Eh
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, out_name
        int 21h
        jc no_out
        mov bx, ax
        mov ah, 40h
        mov cx, [count]
        mov dx, buffer
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
no_data:
        mov ax, 4C01h
        int 21h
no_out:
        mov ax, 4C02h
        int 21h
data_name db "DATEN.TXT", 0
cd_name   db "D:\DATEN\GRUSS.TXT", 0
out_name  db "GELESEN.TXT", 0
count     dw 0
buffer:
