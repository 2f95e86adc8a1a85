// Typed day, month and year of the DatePicker: digits only, committed once they form a real date.
export function digitsOnly(text: string, max: number): string {
  return (text ?? '').replace(/\D/g, '').slice(0, max)
}

export function committedDate(day: string, month: string, year: string): string | null {
  const d = Number(day)
  const m = Number(month)
  const y = Number(year)
  if (!d || !m || !y || year.length !== 4 || m > 12) return null
  const last = new Date(y, m, 0).getDate()
  if (d > last) return null
  return `${year}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`
}

export function splitDate(value: string): { day: string; month: string; year: string } {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value ?? '')
  return m ? { day: m[3], month: m[2], year: m[1] } : { day: '', month: '', year: '' }
}
