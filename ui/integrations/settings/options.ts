// Choices offered by the mapping tabs: named records by name, their ids as text.
export interface ChoiceOption {
  label: string
  value: string
}

export function nameOptions(list: readonly { id: string | number; name: string }[]): ChoiceOption[] {
  return [...list]
    .sort((a, b) => a.name.localeCompare(b.name, undefined, { sensitivity: 'base' }))
    .map((r) => ({ label: r.name, value: String(r.id) }))
}
